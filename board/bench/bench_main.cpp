// The board benchmarks, one after the other.
namespace vornak {
void bench_scheduler();
void bench_video();
}  // namespace vornak

int main() {
    vornak::bench_scheduler();
    vornak::bench_video();
    return 0;
}
