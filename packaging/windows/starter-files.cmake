# Writes the installer's macros for the starter set: the files to install
# and exactly those to remove again, so that the uninstaller removes
# nothing it did not put there.
#
#   cmake -DSAMPLES=<folder with photos/ and transitions/> -DOUT=<file.nsh>
#         -P starter-files.cmake
set(install "!macro LumivaleInstallStarterFiles\n")
set(remove "!macro LumivaleRemoveStarterFiles\n")
foreach(folder photos transitions)
  file(GLOB files RELATIVE ${SAMPLES}/${folder} ${SAMPLES}/${folder}/*)
  list(SORT files)
  string(APPEND install "  SetOutPath \"$INSTDIR\\${folder}\"\n")
  foreach(f ${files})
    string(APPEND install "  File \"${SAMPLES}/${folder}/${f}\"\n")
    string(APPEND remove "  Delete \"$INSTDIR\\${folder}\\${f}\"\n")
  endforeach()
  string(APPEND remove "  RMDir \"$INSTDIR\\${folder}\"\n")
endforeach()
file(WRITE ${OUT} "${install}!macroend\n${remove}!macroend\n")
