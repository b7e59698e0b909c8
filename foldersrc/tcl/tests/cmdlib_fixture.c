/* A command library for "#loadlib": its TCL_COMMANDS table sets the prefix
 * "zt_", names two commands that exist, one name Tcl has already and one
 * without a function. */
#include <stdio.h>
#include <stdlib.h>

#include <tcl.h>

int zt_hello(ClientData data, Tcl_Interp *interp, int argc, const char *argv[])
{
    (void)data;
    (void)argc;
    (void)argv;
    Tcl_SetResult(interp, (char *)"hello", TCL_STATIC);
    return TCL_OK;
}

int zt_add(ClientData data, Tcl_Interp *interp, int argc, const char *argv[])
{
    (void)data;
    long sum = 0;
    for (int i = 1; i < argc; ++i) sum += strtol(argv[i], NULL, 10);
    char buf[32];
    snprintf(buf, sizeof buf, "%ld", sum);
    Tcl_SetResult(interp, buf, TCL_VOLATILE);
    return TCL_OK;
}

int zt_set(ClientData data, Tcl_Interp *interp, int argc, const char *argv[])
{
    (void)data;
    (void)interp;
    (void)argc;
    (void)argv;
    return TCL_ERROR;
}

const char *TCL_COMMANDS[] = {"zt_:", "hello", "add two numbers", "set", "missing", NULL};
