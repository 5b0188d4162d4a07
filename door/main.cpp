// Placeholder entry point; replaced by the door's real main.
int main() { return 0; }
