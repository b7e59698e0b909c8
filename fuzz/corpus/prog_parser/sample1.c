/*
 * Small program mixing globals, a function, methods with pins, loops and a catch.
 */
#import <vtest>
int count = 3;
float gain = 2.5;
float sq(float x) { return x * x; }
void init() { count = 0; }
method main(in float x "input", in float v[3], out float y "result", out char msg[20]) {
  int i;
  float s = 0;
  for (i = 0; i < dim(v); i++) { if (v[i] > 0) s += v[i]; else continue; }
  while (s > 100) { s /= 2; if (s < 1) break; }
  do { count++; } while (count < 2);
  y = s * gain + sq(x) + (count > 1 ? 1 : 0);
  try { y = y / (count - count); } catch ("badop") { y = -1; }
  sprintf(msg, "%d %.2f", count, y);
}
/* With C precedence this is 12 | (1 ^ (-1 & 2)), which is 15. */
method other(out float z) { z = (int)3.7 << 2 | 1 ^ ~0 & 5 % 3; }
