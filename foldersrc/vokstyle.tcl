# Style of the Tk windows of Tcl units (read by "#vokstyle"): the colours and
# fonts of the editor's own windows.
set VokWdwCol SteelBlue2

option add *background $VokWdwCol widgetDefault
option add *activeBackground SteelBlue1 widgetDefault
option add *highlightBackground $VokWdwCol widgetDefault
option add *selectBackground SteelBlue3 widgetDefault
option add *troughColor SteelBlue3 widgetDefault
option add *foreground black widgetDefault
if {[info exists VokFont]} {
    option add *font $VokFont widgetDefault
}
