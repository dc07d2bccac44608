#include "chess.h"

#include "parse.h"

int main() {
  parse();
  return 0;
}
