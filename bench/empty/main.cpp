// Start-up baseline: a program that does nothing, linked with the libraries quorvane-cli uses.
int main() { return 0; }
