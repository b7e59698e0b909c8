// Pick callbacks by name: a text of items separated by ',' that runs when
// something is picked. An item "^name()" calls a function by name; any other
// item is [value[:field[:pin]][:]]unit and copies the value into that input
// pin of the named unit, then executes the unit.
#ifndef VOKPICKCB_H
#define VOKPICKCB_H

struct def_unittype;

// Record and names come from malloc.
struct sVokPickCB_Names_t {
  def_unittype* unit;  // on whose behalf the callback runs; units are found from its host
  char* names;         // the callback text (malloc), owned
};

// Runs the callback text of the record (a sVokPickCB_Names_t*).
void VokPickCB_ByName(void* record);
// Frees the names and the record.
void Free_VokPickCB_Names(void* record);
// Reads the value part at the start of text: 0 when there is none (field -1,
// *end = text), else the number of parts read (1 value, 2 and field, 3 and
// pin) with *end behind them and a ':' that follows.
int parse_callback_args(char* text, char** end, float& value, int& field, int& pin);

#endif
