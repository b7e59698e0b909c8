// PNG pictures of the runtime's windows for the documentation pages.
#ifndef ZEL_FOLDERS_SNAPSHOT_H
#define ZEL_FOLDERS_SNAPSHOT_H

// Writes height rows of width RGB pixels (3 bytes each, the bottom row
// first) as a PNG file; 1 when written, 0 on any failure (then no file).
int write_pngfile(const char* path, int width, int height, const unsigned char* rgb);

// A picture of runtime window id in path: 1 when written. A window that does
// not lie fully on the screen writes nothing and is reported on stderr.
int ZelSnapshotWindow(int id, const char* path, int* width = nullptr, int* height = nullptr);

#endif
