#pragma once
// Sines made by sox (16-bit mono raw at 44100 Hz) in a temporary folder, and
// the RMS measure the filter tests compare with analytic responses.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class SoxSines {
public:
    SoxSines() {
        std::string pattern = (std::filesystem::temp_directory_path() / "marvane-sines-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) folder = pattern;
    }
    ~SoxSines() {
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }
    SoxSines(const SoxSines&) = delete;
    SoxSines& operator=(const SoxSines&) = delete;

    // One second of a sine at `hz`, half of full scale, as sox writes it
    // (rounded, not dithered).
    std::vector<int32_t> sine(int hz) {
        const std::string path = folder + "/sine" + std::to_string(hz) + ".raw";
        const std::string command = "sox -D -n -r 44100 -b 16 -c 1 -e signed-integer -t raw '" + path +
                                    "' synth 1 sine " + std::to_string(hz) + " gain -6 2>/dev/null";
        std::vector<int32_t> samples;
        if (folder.empty() || std::system(command.c_str()) != 0) return samples;
        std::ifstream file(path, std::ios::binary);
        unsigned char b[2];
        while (file.read(reinterpret_cast<char*>(b), 2))
            samples.push_back(static_cast<int16_t>(static_cast<uint16_t>(b[0] | (b[1] << 8))));
        return samples;
    }

    std::string folder;
};

// RMS of the second half (the filters have settled; 0.5 s holds whole
// periods of 50 Hz, 1 kHz and 10 kHz).
inline double settledRms(const std::vector<int32_t>& v) {
    double sum = 0.0;
    const std::size_t from = v.size() / 2;
    for (std::size_t i = from; i < v.size(); ++i) sum += static_cast<double>(v[i]) * v[i];
    return std::sqrt(sum / static_cast<double>(v.size() - from));
}

// z^-1 at a frequency, 44100 Hz.
inline std::complex<double> unitDelay(double hz) {
    return std::polar(1.0, -2.0 * 3.14159265358979323846 * hz / 44100.0);
}

// The one-pole section used by the filters: the low-passed part follows the
// input with coefficient alpha one frame late.
inline std::complex<double> onePoleLow(double alpha, double hz) {
    const std::complex<double> z1 = unitDelay(hz);
    return alpha * z1 / (1.0 - (1.0 - alpha) * z1);
}
