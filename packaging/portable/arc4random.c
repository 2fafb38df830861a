/* The portable build links the C++ runtime in. GCC 12's, built on glibc 2.36, draws
   std::random_device's numbers from arc4random, which older glibc releases lack (Ubuntu 22.04
   has 2.35): defined here over getrandom (glibc 2.25), the program asks nothing newer of the
   system's glibc than its own code does. */
#include <stdint.h>
#include <sys/random.h>

uint32_t arc4random(void) {
  uint32_t value;
  /* Blocks only until the kernel's pool is first seeded, at boot. */
  while (getrandom(&value, sizeof value, 0) != (ssize_t)sizeof value) {
  }
  return value;
}
