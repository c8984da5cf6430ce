# The layers link downwards only: a program of the promotion domain alone (tarn-promo)
# links neither Qt Widgets, Qt Print Support, the record-set engine nor the window's
# libraries. It may link QtGui, through the shelf tags' drawing (tarn_tags).
# Reads the build's link line.
#   cmake -DLINK_TXT=<tarn-promo's link.txt> -P LayerLinks.cmake
file(READ "${LINK_TXT}" line)
message(STATUS "${line}")
foreach(forbidden Widgets PrintSupport tarn_recordset tarn_controls tarn_lookup tarn_promotion)
  string(FIND "${line}" "${forbidden}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the domain's program links ${forbidden}")
  endif()
endforeach()
foreach(needed tarn_promo tarn_db tarn_tags)
  string(FIND "${line}" "${needed}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the domain's program does not link ${needed}")
  endif()
endforeach()
