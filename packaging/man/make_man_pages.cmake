# Writes the manual page of maplens-scan from its --help text and compresses both pages.
#   cmake -DSCAN=<maplens-scan> -DVERSION=<version> -DSOURCE=<this folder> -DFOLDER=<man folder>
#         -P make_man_pages.cmake
# FOLDER already holds maplens.1; it receives maplens-scan.1 and both pages gzipped.
execute_process(
  COMMAND ${SCAN} --help
  COMMAND awk -v program=maplens-scan -v version=${VERSION}
          "-v" "summary=read Unreal Tournament 2003 map packages without the window"
          "-v" "see_also=maplens(1)" -f ${SOURCE}/help_to_man.awk
  OUTPUT_FILE ${FOLDER}/maplens-scan.1
  RESULTS_VARIABLE results)
foreach(result IN LISTS results)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "maplens-scan --help could not be turned into its manual page")
  endif()
endforeach()

foreach(page maplens maplens-scan)
  # -n leaves out the name and time, so that the same page gives the same bytes.
  execute_process(COMMAND gzip -9 -n -c ${FOLDER}/${page}.1 OUTPUT_FILE ${FOLDER}/${page}.1.gz
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${page}.1 could not be compressed")
  endif()
endforeach()
