// Placeholder: the MPI library starts here.
namespace distributed_detail {
int placeholder() { return 0; }
}  // namespace distributed_detail
