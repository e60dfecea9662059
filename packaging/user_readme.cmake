# cmake -DREADME=... -DOUTPUT=... -P user_readme.cmake
# The README's user part, which is what is installed: the rest is about the source tree and
# links to files that are not.
file(READ "${README}" text)
set(marker "<!-- Everything above is the user's part")
string(FIND "${text}" "${marker}" end)
if(end LESS 0)
  message(FATAL_ERROR "${README} has no line \"${marker} ...\" to end the installed part at")
endif()
string(SUBSTRING "${text}" 0 ${end} text)
string(STRIP "${text}" text)
file(WRITE "${OUTPUT}" "${text}\n")
