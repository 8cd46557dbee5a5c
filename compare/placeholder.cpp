// Placeholder: the comparison library starts here.
namespace compare_detail {
int placeholder() { return 0; }
}  // namespace compare_detail
