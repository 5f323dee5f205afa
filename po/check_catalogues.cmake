# The test po_catalogues_complete: the template made afresh from the sources, and each
# catalogue compared with it by msgcmp, which fails for a message that the catalogue
# lacks, or holds only untranslated or fuzzy. Run by ctest with cmake -P.
file(MAKE_DIRECTORY ${WORK_DIR})
set(template ${WORK_DIR}/current.pot)
execute_process(COMMAND ${XGETTEXT} --from-code=UTF-8 --language=C++ --keyword=_ --directory=${SOURCE_DIR}
                  --files-from=${PO_DIR}/POTFILES.in --output=${template}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "xgettext failed")
endif()
foreach(language IN LISTS LANGUAGES)
  execute_process(COMMAND ${MSGCMP} ${PO_DIR}/${language}.po ${template} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "po/${language}.po lacks translations of the messages above: run `make pot` and translate them")
  endif()
  execute_process(COMMAND ${MSGFMT} --check --output-file=/dev/null ${PO_DIR}/${language}.po RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "po/${language}.po does not pass msgfmt --check")
  endif()
endforeach()
