/* A library opened as folder libraries are: its functions may be called by
 * name from callback texts. */
int zeltest_lib_calls = 0;
void zeltest_lib_reset(void) { ++zeltest_lib_calls; }
