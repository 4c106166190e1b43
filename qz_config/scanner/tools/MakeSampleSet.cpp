// Writes the sample scanner parameter file of the program folder's CD_DATA: a user set of our
// own making, 224 bytes little-endian, as a set file holds it.
//   usage: make_sample_set OUTPUT
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

struct Field {
    int offset;
    int32_t value;
};

// Intensity table slots in the device's code order: slot 0 the minimum, slot 1 the highest
// step, slots 2 to 7 the steps 1 to 6.
void Intensity(uint8_t* set, int offset, int32_t min, int32_t inc)
{
    const int steps[8] = {0, 7, 1, 2, 3, 4, 5, 6};
    for (int slot = 0; slot < 8; ++slot) {
        const int32_t v = min + steps[slot] * inc;
        for (int b = 0; b < 4; ++b) set[offset + 4 * slot + b] = uint8_t(uint32_t(v) >> (8 * b));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_set OUTPUT\n");
        return 2;
    }
    uint8_t set[224] = {};
    std::memcpy(set, "Sample head", 11);
    const Field fields[] = {
        {16, 1200},  {20, 4},     {24, 900},   {28, 350}, {32, 3},                            // gains
        {36, 4096},  {40, 12},    {44, 20},    {48, 46},  {52, 4000}, {56, 180},              // resolution
        {60, 800},   {64, 650},   {68, 25},                                                   // force
        {104, 3000}, {108, 1500}, {112, 400},  {116, 50}, {120, 900}, {124, 200}, {128, 64},  // speed
        {164, 150},  {168, 80},   {172, 500},                                                 // times
        {176, 2000}, {180, 1800},                                                             // safety limits
        {184, 0x1},                             // encoder channel 1, normal head
        {192, 120},  {196, 100},  {200, 5000},  // test parameters
    };
    for (const Field& f : fields)
        for (int b = 0; b < 4; ++b) set[f.offset + b] = uint8_t(uint32_t(f.value) >> (8 * b));
    Intensity(set, 72, 300, 50);    // force
    Intensity(set, 132, 800, 120);  // speed
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    const bool ok = std::fwrite(set, 1, sizeof set, out) == sizeof set;
    return std::fclose(out) == 0 && ok ? 0 : 1;
}
