#ifndef LIBMATRIX_STACK_H_
#define LIBMATRIX_STACK_H_
#include "mat.h"
#endif  // LIBMATRIX_STACK_H_
