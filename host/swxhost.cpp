#include <cstdio>

int main() {
    std::puts("swxhost: no commands yet");
    return 2;
}
