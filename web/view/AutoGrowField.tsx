import { useCallback, useEffect, useLayoutEffect, useRef, type CSSProperties } from 'react';
import { joinLines } from './cover-rules';

export interface AutoGrowFieldProps {
  value: string;
  onChange: (text: string) => void;
  onBlur?: (text: string) => void;
  className?: string;
  ariaLabel?: string;
  placeholder?: string;
  maxLength?: number;
  style?: CSSProperties;
}

/**
 * A one-line text that wraps and grows with its content: line breaks typed
 * or pasted become blanks, Enter leaves the field, and the height follows
 * the content after every change, font size change and window resize.
 */
export function AutoGrowField({ value, onChange, onBlur, className, ariaLabel, placeholder, maxLength, style }: AutoGrowFieldProps) {
  const ref = useRef<HTMLTextAreaElement>(null);
  const fit = useCallback(() => {
    const el = ref.current;
    if (!el) return;
    el.style.height = '0px';
    el.style.height = `${el.scrollHeight}px`;
  }, []);
  useLayoutEffect(fit, [fit, value, style?.fontSize]);
  useEffect(() => {
    window.addEventListener('resize', fit);
    return () => window.removeEventListener('resize', fit);
  }, [fit]);

  return (
    <textarea
      ref={ref}
      rows={1}
      spellCheck={false}
      className={className}
      aria-label={ariaLabel}
      placeholder={placeholder}
      maxLength={maxLength}
      style={style}
      value={value}
      onChange={(e) => onChange(joinLines(e.target.value))}
      onKeyDown={(e) => {
        if (e.key !== 'Enter') return;
        e.preventDefault();
        e.currentTarget.blur();
      }}
      onBlur={(e) => onBlur?.(e.currentTarget.value)}
    />
  );
}
