// make install into a scratch DESTDIR and make uninstall after it: the
// binary, a valid desktop entry that takes quillet: links, the icon in every
// size under the name the launchers ask for (resolved by GTK's own icon
// lookup), and a removal that takes exactly what the install put there.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import pkg from '../../package.json';

const ROOT = join(import.meta.dirname, '..', '..');
const APP_ID = pkg.config.appId;
// Awkward on purpose: a blank, a non-ASCII letter and a "%" in the path
// that Exec must quote.
const PREFIX = '/opt/Quillet Åpp 100%';
const SIZES = [16, 24, 32, 48, 64, 128, 256, 512];

const dest = mkdtempSync(join(tmpdir(), 'quillet-install-'));
afterAll(() => rmSync(dest, { recursive: true, force: true }));

// install-files is make install without the build before it.
function run(target: 'install-files' | 'uninstall'): string {
  return execFileSync('make', ['--no-print-directory', '-s', target], {
    cwd: ROOT,
    env: { ...process.env, DESTDIR: dest, PREFIX },
    encoding: 'utf8',
    timeout: 60_000,
  });
}

function tree(dir: string): string[] {
  const out: string[] = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    out.push(relative(dest, path) + (entry.isDirectory() ? '/' : ''));
    if (entry.isDirectory()) out.push(...tree(path));
  }
  return out.sort();
}

function pngSize(path: string): [number, number] {
  const b = readFileSync(path);
  expect(b.subarray(1, 4).toString()).toBe('PNG');
  return [b.readUInt32BE(16), b.readUInt32BE(20)];
}

// GTK's icon lookup over the installed theme beside the system's hicolor
// index, as a desktop shell would do it for a launcher's Icon= name.
function lookUpIcon(name: string, size: number): string {
  const script = [
    'import sys, gi',
    "gi.require_version('Gtk', '3.0')",
    'from gi.repository import Gtk',
    't = Gtk.IconTheme.new()',
    "t.set_search_path([sys.argv[1], '/usr/share/icons'])",
    "t.set_custom_theme('hicolor')",
    'i = t.lookup_icon(sys.argv[2], int(sys.argv[3]), 0)',
    "print(i.get_filename() if i else '')",
  ].join('\n');
  return execFileSync('/usr/bin/python3', ['-c', script, join(dest, PREFIX, 'share/icons'), name, String(size)], {
    encoding: 'utf8',
  }).trim();
}

// The program the entry starts, read as GLib reads Exec: the key file's
// unescaping, then field codes ("%%" is a "%"), then shell quoting.
function desktopEntryExecutable(path: string): string {
  const script = [
    'import sys, re, gi',
    'from gi.repository import GLib',
    'k = GLib.KeyFile()',
    'k.load_from_file(sys.argv[1], GLib.KeyFileFlags.NONE)',
    "line = re.sub('%(.)', lambda m: '%' if m.group(1) == '%' else '', k.get_string('Desktop Entry', 'Exec'))",
    'print(GLib.shell_parse_argv(line)[1][0])',
  ].join('\n');
  return execFileSync('/usr/bin/python3', ['-c', script, path], { encoding: 'utf8' }).trim();
}

describe('make install and make uninstall', () => {
  const share = join(dest, PREFIX, 'share');
  const entry = join(share, 'applications', `${APP_ID}.desktop`);
  // Someone else's file in a folder the install shares must outlive the uninstall.
  const neighbour = join(share, 'applications', 'someone-else.desktop');

  it('installs the binary, a valid entry for quillet: links and the icon in every size', () => {
    mkdirSync(join(share, 'applications'), { recursive: true });
    writeFileSync(neighbour, '[Desktop Entry]\nType=Application\nName=Other\nExec=other\n');
    run('install-files');

    const binary = join(dest, PREFIX, 'bin', 'quillet');
    expect(statSync(binary).mode & 0o111).toBe(0o111);
    expect(execFileSync(binary, ['--version'], { encoding: 'utf8' })).toMatch(/^Vellora: Quillet · Version /);

    execFileSync('desktop-file-validate', [entry]); // throws with its findings on failure
    const text = readFileSync(entry, 'utf8');
    expect(text).toMatch(/^MimeType=x-scheme-handler\/quillet;$/m);
    expect(text).toMatch(/^Exec=.* %u$/m);
    expect(text).toMatch(new RegExp(`^Icon=${APP_ID.replaceAll('.', '\\.')}$`, 'm'));
    // The entry names the installed program, not the DESTDIR copy.
    expect(desktopEntryExecutable(entry)).toBe(`${PREFIX}/bin/quillet`);

    const icons = join(share, 'icons', 'hicolor');
    expect(readFileSync(join(icons, 'scalable', 'apps', `${APP_ID}.svg`), 'utf8')).toContain('<svg');
    for (const size of SIZES) expect(pngSize(join(icons, `${size}x${size}`, 'apps', `${APP_ID}.png`))).toEqual([size, size]);
  });

  it('the icon a "Shortcut" launcher names resolves to the installed files', () => {
    expect(lookUpIcon(APP_ID, 48)).toBe(join(share, 'icons', 'hicolor', '48x48', 'apps', `${APP_ID}.png`));
    expect(lookUpIcon(APP_ID, 1024)).toMatch(/hicolor\/(?:512x512\/apps\/.*\.png|scalable\/apps\/.*\.svg)$/);
  });

  it('uninstalls exactly what it installed, and installing twice changes nothing', () => {
    const installed = tree(dest);
    run('install-files');
    expect(tree(dest)).toEqual(installed);

    run('uninstall');
    // The neighbour and its folders stay; the cache the install made goes.
    expect(tree(dest)).toEqual([
      'opt/',
      'opt/Quillet Åpp 100%/',
      'opt/Quillet Åpp 100%/share/',
      'opt/Quillet Åpp 100%/share/applications/',
      'opt/Quillet Åpp 100%/share/applications/someone-else.desktop',
    ]);
  });
});
