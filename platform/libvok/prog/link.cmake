# Program interpreter: class libraries are opened with dlopen (already linked
# through CMAKE_DL_LIBS); its sources include their own directory.
target_include_directories(vok_objects PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/prog)
