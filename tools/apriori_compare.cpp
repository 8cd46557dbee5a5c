// apriori-compare: placeholder until the comparison lands.
#include <iostream>

int main() {
  std::cerr << "apriori-compare: not built yet\n";
  return 1;
}
