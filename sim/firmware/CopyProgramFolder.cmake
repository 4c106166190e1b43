# cmake -DFROM=<program folder> -DTO=<demo folder> -P CopyProgramFolder.cmake
# Brings every file of the program folder into the demo folder; a file whose time stamp matches
# its copy's is passed over, so an unchanged program folder costs only a look at each file.
if(NOT IS_DIRECTORY "${FROM}")
  message(FATAL_ERROR "no program folder ${FROM}")
endif()
file(MAKE_DIRECTORY "${TO}")
file(COPY "${FROM}/" DESTINATION "${TO}" USE_SOURCE_PERMISSIONS)
