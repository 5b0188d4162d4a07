// Placeholder; replaced by the sample-board tool.
int main() { return 1; }
