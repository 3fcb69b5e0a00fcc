// varek-serve, the server program that varek serve starts.

#include "Dispatch.h"

int main(int argc, char** argv) { return varek::cli::RunCommandLine(argc, argv); }
