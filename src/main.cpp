namespace app {
[[noreturn]] void run(int argc, char** argv);
}

int main(int argc, char** argv) { app::run(argc, argv); }
