// apriori-mpi: placeholder until the MPI miner lands.
#include <iostream>

int main() {
  std::cerr << "apriori-mpi: not built yet\n";
  return 1;
}
