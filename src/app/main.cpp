/*
 * Starts the program with the public information services as endpoints.
 */
#include "app/run.hpp"

int main(int argc, char** argv) { return dusklane::run(argc, argv, dusklane::info::public_services()); }
