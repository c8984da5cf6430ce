# The layers link downwards only. Reads a program's link line from the build and fails
# when it names a library of a higher layer, or misses one it must link:
#   cmake -DLINK_TXT=<a program's link.txt> -DFORBIDDEN="a;b" -DNEEDED="c;d" -P LayerLinks.cmake
# A program of the promotion domain alone (tarn-promo) links neither Qt Widgets, Qt Print
# Support, the record-set engine nor the window's libraries; it may link QtGui, through
# the shelf tags' drawing (tarn_tags). A program of the window's editing (the session)
# links neither QtGui nor anything with widgets.
file(READ "${LINK_TXT}" line)
message(STATUS "${line}")
foreach(forbidden ${FORBIDDEN})
  string(FIND "${line}" "${forbidden}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${LINK_TXT} links ${forbidden}")
  endif()
endforeach()
foreach(needed ${NEEDED})
  string(FIND "${line}" "${needed}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${LINK_TXT} does not link ${needed}")
  endif()
endforeach()
