# Writes the manual page of one program with help2man from its --help and
# --version, plus a hand-written include file. The lines of --version after
# the first (the format and protocol versions) become a section of their
# own, and so do the subcommands' own --help. The build folder in the program's output (a default that counts from
# the program's own folder) is shown as the folder it is installed in.
#
#   cmake -DHELP2MAN=... -DPROGRAM=/build/dir/prog -DINSTALLED_DIR=/usr/bin
#         -DNAME="one line" -DINCLUDE=prog.h2m -DOUTPUT=prog.1 -P man_page.cmake
get_filename_component(program_dir "${PROGRAM}" DIRECTORY)
get_filename_component(program_name "${PROGRAM}" NAME)

execute_process(COMMAND "${PROGRAM}" --version OUTPUT_VARIABLE version_text
                RESULT_VARIABLE result OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${program_name} --version failed: ${result}")
endif()
string(FIND "${version_text}" "\n" end)
string(SUBSTRING "${version_text}" 0 ${end} version_line)
math(EXPR rest_start "${end} + 1")
string(SUBSTRING "${version_text}" ${rest_start} -1 versions)
string(REPLACE "\n" "\n.br\n" versions "${versions}")
file(WRITE "${OUTPUT}.extra.h2m" "[VERSIONS]\n${versions}\n")

# Roff for the help text $text of a subcommand: its usage, then a tagged
# paragraph per positional and option.
function(subcommand_roff text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(roff "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^Usage: (.*)$")
      string(APPEND roff ".PP\n.B ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^  ([^ ].*[^ ])  +([^ ].*)$")
      string(APPEND roff ".TP\n.B ${CMAKE_MATCH_1}\n${CMAKE_MATCH_2}\n")
    elseif(line MATCHES "^  ([^ ].*)$")
      string(APPEND roff ".TP\n.B ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^  +([^ ].*)$")
      string(APPEND roff "${CMAKE_MATCH_1}\n")
    endif()
  endforeach()
  set(${out} "${roff}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND "${PROGRAM}" --help OUTPUT_VARIABLE help_text)
set(subcommands "")
if(help_text MATCHES "\nSubcommands:\n(([^\n]+\n)+)")
  string(REGEX MATCHALL "\n  [a-z][a-z0-9-]*" names "\n${CMAKE_MATCH_1}")
  foreach(name IN LISTS names)
    string(STRIP "${name}" name)
    execute_process(COMMAND "${PROGRAM}" ${name} --help OUTPUT_VARIABLE sub_help)
    subcommand_roff("${sub_help}" roff)
    string(APPEND subcommands ".SS ${name}\n${roff}")
  endforeach()
  file(APPEND "${OUTPUT}.extra.h2m" "[SUBCOMMANDS]\n${subcommands}")
endif()

# Run by name, so that the usage line shows the name rather than a path.
set(ENV{PATH} "${program_dir}:$ENV{PATH}")
execute_process(
  COMMAND "${HELP2MAN}" --no-info --section=1 "--name=${NAME}" "--version-string=${version_line}"
          "--include=${INCLUDE}" "--include=${OUTPUT}.extra.h2m" "--output=${OUTPUT}.tmp"
          "${program_name}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "help2man failed for ${program_name}: ${result}")
endif()
file(READ "${OUTPUT}.tmp" page)
string(REPLACE "-" "\\-" escaped_dir "${program_dir}")
string(REPLACE "${escaped_dir}" "${INSTALLED_DIR}" page "${page}")
string(REPLACE "${program_dir}" "${INSTALLED_DIR}" page "${page}")
file(WRITE "${OUTPUT}" "${page}")
file(REMOVE "${OUTPUT}.tmp" "${OUTPUT}.extra.h2m")
