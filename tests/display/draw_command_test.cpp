// vkhost draw end to end: the picture of each drawing half on a known signal.

#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
    int red(int x, int y) const { return (at(x, y) >> 16) & 0xFF; }
    int green(int x, int y) const { return (at(x, y) >> 8) & 0xFF; }
    int blue(int x, int y) const { return at(x, y) & 0xFF; }
};

std::string temporaryPng(const std::string& name) {
    return ::testing::TempDir() + "vk_draw_" + std::to_string(getpid()) + "_" + name + ".png";
}

int vkhost(const std::string& arguments) {
    const std::string command = std::string(VKHOST_PATH) + " " + arguments + " 2>/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Picture readPng(const std::string& path) {
    Picture p;
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        p.width = cairo_image_surface_get_width(surface);
        p.height = cairo_image_surface_get_height(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        for (int y = 0; y < p.height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
            p.pixels.insert(p.pixels.end(), row, row + p.width);
        }
    }
    cairo_surface_destroy(surface);
    return p;
}

TEST(DrawCommand, OscilloscopeSweepOfAConstantIsAHorizontalLine) {
    const std::string png = temporaryPng("scope");
    // Sweep mode, Y held at 0.3: with six divisions y = 0.3 lies at (1 - 0.5) × 0.5 × 99 = 24.75.
    ASSERT_EQ(vkhost("draw VK_Oscilloscope --png " + png +
                     " --size 200x100 --set 3=100 --const 1=0.3 --seconds 0.2 --gui-set 8=100000"),
              0);
    const Picture p = readPng(png);
    ASSERT_EQ(p.width, 200);
    ASSERT_EQ(p.height, 100);
    for (int x : {10, 100, 190}) {
        EXPECT_GT(p.green(x, 24), 200) << x;
        // The default trace colour is held in brush form: blue L[192] ≈ 0.527.
        EXPECT_NEAR(p.blue(x, 24), 134, 20) << x;
        EXPECT_LT(p.red(x, 24), 40) << x;
        EXPECT_LT(p.green(x, 60), 100) << x;
    }
    // Background: dark at the top, lighter at the bottom.
    EXPECT_LT(p.green(5, 5), p.green(5, 95));
    std::remove(png.c_str());
}

TEST(DrawCommand, SecondOscilloscopeDrawsTheSweepAsLines) {
    const std::string png = temporaryPng("scope2");
    // Y = -0.3 at (1 + 0.5) × 0.5 × 100 = 75; three pixels wide.
    ASSERT_EQ(vkhost("draw VK_Oscilloscope2 --png " + png +
                     " --size 200x100 --set 3=100 --const 1=-0.3 --length 9600 --gui-set 6=3"),
              0);
    const Picture p = readPng(png);
    ASSERT_EQ(p.width, 200);
    ASSERT_EQ(p.height, 100);
    for (int x : {20, 100, 180}) {
        EXPECT_GT(p.green(x, 75), 200) << x;
        EXPECT_LT(p.red(x, 75), 40) << x;
        EXPECT_LT(p.green(x, 40), 100) << x;
    }
    std::remove(png.c_str());
}

TEST(DrawCommand, PlotterScrollsOneColumnPerPeriod) {
    const std::string png = temporaryPng("plotter");
    // Range 10 V: 0.5 is a quarter of the height below the top, rows 24 and 25. 48 kHz, 10 ms
    // periods, 0.5 s: 50 columns at the right edge.
    ASSERT_EQ(vkhost("draw VK_Plotter --png " + png +
                     " --size 200x100 --const 0=0.5 --set 2=10 --seconds 0.5"),
              0);
    const Picture p = readPng(png);
    ASSERT_EQ(p.width, 200);
    ASSERT_EQ(p.height, 100);
    // The trace is black at half opacity over the gradient (which leaves the last column and row
    // uncovered).
    for (int x : {151, 175, 198}) {
        EXPECT_LT(p.green(x, 25), p.green(x, 30) * 3 / 4) << x;
        EXPECT_LT(p.green(x, 24), p.green(x, 30) * 3 / 4) << x;
    }
    EXPECT_GT(p.green(149, 25), p.green(150, 25));
    EXPECT_NEAR(p.green(100, 25), p.green(100, 27), 12);
    std::remove(png.c_str());
}

TEST(DrawCommand, ErrorsAreReported) {
    const std::string png = temporaryPng("error");
    EXPECT_NE(vkhost("draw VK_AudioCos --png " + png), 0) << "no graphical half";
    EXPECT_NE(vkhost("draw VK_Nothing --png " + png), 0);
    EXPECT_NE(vkhost("draw VK_Plotter"), 0) << "no --png";
    EXPECT_NE(vkhost("draw VK_Plotter --png " + png + " --size 0x3"), 0);
    EXPECT_NE(vkhost("draw VK_Plotter --png " + png + " --gui-set 9=1"), 0);
    EXPECT_NE(vkhost("draw VK_Plotter --png " + png + " --set 0=1"), 0) << "audio pin";
    EXPECT_NE(vkhost("draw VK_Plotter --png " + png + " --set 1=fast"), 0);
    EXPECT_NE(vkhost("draw VK_Plotter --png /nonexistent/dir/x.png --length 10"), 0);
    EXPECT_NE(access(png.c_str(), F_OK), 0) << "nothing is written on failure";
}

}  // namespace
