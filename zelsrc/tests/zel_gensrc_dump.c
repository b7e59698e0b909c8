/* Linked into generated test programs: at exit, the unit tree under ROOT
 * into the file $VOK_TREE_DUMP, one line per unit, and the primitives each
 * unit window shows (those recorded since its last clearing) into
 * $VOK_PRIM_DUMP (zel_gensrc_test, which includes this file for the editor's
 * side). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vok.h"

static void dump(FILE* fp, unitptr u, int depth) {
  for (unitptr s = u ? u->first : NULL; s; s = s->next) {
    char name[VOK_UNIT_NAME_LEN];
    char* hash;
    int f, k;
    strcpy(name, s->name);
    hash = strchr(name, '#');
    if (hash) *hash = 0;
    fprintf(fp, "%*s%s %d/%d", depth * 2, "", name, s->ninp, s->nout);
    if (!vok_is_container_unit(s))
      for (f = 0; f < s->ninp + s->nout; ++f) {
        vok_field* fl = f < s->ninp ? s->inp[f] : s->out[f - s->ninp];
        fputc(' ', fp);
        for (k = 0; k < fl->npins; ++k) fprintf(fp, "%c%d", fl->pins[k]->type, fl->pins[k]->dim);
      }
    fputc('\n', fp);
    dump(fp, s, depth + 1);
  }
}

static void dump_prims(FILE* fp, unitptr u) {
  unitptr s;
  for (s = u ? u->first : NULL; s; s = s->next) {
    int id = vok_find_window_from_u(s), n, i, first = 0, k;
    const char* title = id != VOK_NO_WINDOW ? vok_wintitle_of(id) : NULL;
    if (title) {
      int w = 0, h = 0;
      vok_prim p;
      vok_get_geometry(id, NULL, NULL, &w, &h);
      n = vok_recorded_count(id);
      for (i = 0; i < n; ++i)
        if (vok_recorded_prim(id, i, &p) && p.kind == VOK_PRIM_CLEAR) first = i;
      fprintf(fp, "window %s %dx%d\n", title, w, h);
      for (i = first; i < n; ++i) {
        if (!vok_recorded_prim(id, i, &p)) continue;
        fprintf(fp, " %d c%d w%d b%d", p.kind, p.color, p.w, p.back);
        for (k = 0; k < 2 * p.n; ++k) fprintf(fp, " %d", p.pts[k]);
        if (p.kind == VOK_PRIM_IMAGE) fprintf(fp, " %dx%d %u", p.w, p.h, p.aux);
        if (p.text) fprintf(fp, " \"%s\"", p.text);
        fputc('\n', fp);
      }
    }
    dump_prims(fp, s);
  }
}

__attribute__((destructor)) static void dump_at_exit(void) {
  const char* path = getenv("VOK_TREE_DUMP");
  FILE* fp = path && ROOT ? fopen(path, "w") : NULL;
  if (fp) {
    dump(fp, ROOT, 0);
    fclose(fp);
  }
  path = getenv("VOK_PRIM_DUMP");
  fp = path && ROOT ? fopen(path, "w") : NULL;
  if (fp) {
    dump_prims(fp, ROOT);
    fclose(fp);
  }
}
