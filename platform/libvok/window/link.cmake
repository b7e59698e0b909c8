# Link needs of the window layer (included inside platform/libvok/CMakeLists.txt).
find_package(X11 REQUIRED)
find_package(PNG REQUIRED)
target_link_libraries(vok_objects PUBLIC X11::X11 PRIVATE PNG::PNG zel_replace_file)
