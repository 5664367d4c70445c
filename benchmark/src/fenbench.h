#ifndef FENBENCH_FENBENCH_H_
#define FENBENCH_FENBENCH_H_

#define FENBENCH_VERSION "2021.12"

// The program entry without the process: parses argv and runs. Tests call
// it in-process.
int fenbench_main(int argc, char** argv);

#endif  // FENBENCH_FENBENCH_H_
