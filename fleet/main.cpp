/*
 * Passes the command line and the standard streams to RunZelvanFleet and returns its status.
 */
#include <iostream>

#include "fleet/cli.h"

int main(int argc, char** argv) {
  return zelvan::fleet::RunZelvanFleet(argc, argv, std::cout, std::cerr);
}
