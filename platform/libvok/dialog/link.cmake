# Link needs of the dialog module: the X11 widget back end and XTest-free Xlib.
find_package(X11 REQUIRED)
target_link_libraries(vok PUBLIC X11::X11)
