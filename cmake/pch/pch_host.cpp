// The one source of a target that only compiles a precompiled header for the others.
int main() { return 0; }
