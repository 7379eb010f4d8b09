// Local stand-in of the cinema service (placeholder until the endpoints land).
#include <cstdio>
int main() { std::puts("service stand-in"); return 0; }
