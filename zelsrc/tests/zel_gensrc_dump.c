/* Linked into generated test programs: at exit, the unit tree under ROOT
 * into the file $VOK_TREE_DUMP, one line per unit (zel_gensrc_test). */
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

__attribute__((destructor)) static void dump_at_exit(void) {
  const char* path = getenv("VOK_TREE_DUMP");
  FILE* fp = path && ROOT ? fopen(path, "w") : NULL;
  if (!fp) return;
  dump(fp, ROOT, 0);
  fclose(fp);
}
