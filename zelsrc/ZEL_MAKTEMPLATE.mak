
# compiler and flags (CFLAGS and LDFLAGS may be given on the command line)

  CC      = gcc
  CFLAGS  = -g -O1 -Wall -Wno-unused-variable -Wno-unused-but-set-variable -Werror=implicit-function-declaration
  LDFLAGS =
  OPTFILE = $(NAME).opt

# the program

$(NAME): $(NAME).c $(NAME).opt
	$(CC) $(CFLAGS) -I$(VOK)/include -o $(NAME) $(NAME).c $(VOKOBJ) -L$(VOK) -lvok -Wl,-rpath,$(VOK) $(LDFLAGS) -lm

# a linkable object

$(NAME).o: $(NAME).c $(NAME).opt
	$(CC) $(CFLAGS) -I$(VOK)/include -c -o $(NAME).o $(NAME).c

# the option file: the option lines of the source as variables with their
# defaults, set from the program's options "-<option> value"

$(OPTFILE): $(NAME).c
	awk '/^#if 0$$/ { on = 1; next } \
	  on && /^#endif/ { on = 0 } \
	  on && /^-/ { opt = $$1; line = $$0; s = index(line, "{"); e = length(line); \
	    while (e > s && substr(line, e, 1) != "}") e--; \
	    var = substr(line, 1, s - 1); sub(/^-[^ ]* +/, "", var); val = substr(line, s + 1, e - s - 1); \
	    k = substr(var, 1, 1); type = k == "i" ? "int" : k == "t" ? "char*" : "float"; \
	    conv = k == "i" ? "atoi(argv[++iOpt])" : k == "t" ? "argv[++iOpt]" : "(float)atof(argv[++iOpt])"; \
	    decl = decl "   " type " " var " = " val ";\n"; \
	    parse = parse "      else if (strcmp(argv[iOpt], \"" opt "\") == 0 && iOpt + 1 < argc) " var " = " conv ";\n" } \
	  END { printf "%s", decl; \
	    print "   int iNumSteps=1,bTrace=0;"; print "   int bNoAdapt=0;"; \
	    print "   char tLoadFile[80]=\"\",tSaveFile[80]=\"\";"; \
	    print "   { int iOpt; for (iOpt = 1; iOpt < argc; ++iOpt) {"; print "      if (0) ;"; \
	    printf "%s", parse; print "   } }" }' $(NAME).c > $(OPTFILE)

clean:
	rm -f $(NAME) $(NAME).o $(OPTFILE)
