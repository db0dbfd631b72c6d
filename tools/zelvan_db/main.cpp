/*
 * Runs RunZelvanDb on the standard streams and returns its result as exit code.
 */
#include <iostream>

#include "tools/zelvan_db/cli.h"

int main(int argc, char** argv) { return zelvan::db::RunZelvanDb(argc, argv, std::cout, std::cerr); }
