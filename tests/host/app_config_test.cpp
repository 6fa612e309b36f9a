/*
 * Tests the configuration built into the program: its identity, its single main window and update
 * settings. It also checks that validate rejects broken variants. Each broken case starts from a
 * fresh valid configuration and changes one field, so a ConfigError can only come from that field.
 */
#include <gtest/gtest.h>

#include "brotli_fixture.hpp"
#include "shell/app_config.hpp"

namespace tarnwell::shell {
namespace {

TEST(AppConfig, IdentityAndMainWindowAreTheProductsOwn) {
  const AppConfig config = build_app_config();
  EXPECT_EQ(config.identity.product_name, "Tarnwell");
  EXPECT_EQ(config.identity.version, "0.1.8");
  EXPECT_EQ(config.identity.identifier, "com.corvane.app");
  EXPECT_EQ(config.identity.package_name, "tarnwell-desktop");
  EXPECT_EQ(config.identity.package_description, "项目Tarnwell - 桌面端");

  ASSERT_EQ(config.windows.size(), 1u);
  const WindowOptions& main = config.windows.front();
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.title, "项目Tarnwell");
  EXPECT_EQ(main.url, "index.html");
  ASSERT_TRUE(main.size && main.min_size);
  EXPECT_EQ(std::pair(main.size->width, main.size->height), std::pair(1200.0, 800.0));
  EXPECT_EQ(std::pair(main.min_size->width, main.min_size->height), std::pair(800.0, 600.0));
  EXPECT_FALSE(main.position);  // the system places it
  EXPECT_TRUE(main.visible && main.focus && main.resizable && main.decorations);
  EXPECT_FALSE(main.transparent || main.always_on_top || main.skip_taskbar);

  // The shipped configuration keeps insecure transport off, and its endpoint carries all three
  // placeholders that fill_endpoint fills.
  EXPECT_FALSE(config.update.dangerous_insecure_transport_protocol);
  EXPECT_NE(config.update.endpoint.find("/api/v1/app-updates/desktop/manifest/{{target}}/{{arch}}/{{current_version}}"),
            std::string::npos);
}

TEST(AppConfig, ValidationRefusesBrokenConfigurations) {
  const testing::AssetTable with_index{{"/index.html", "<div id=\"app\"></div>"}};
  const testing::AssetTable without_index{{"/assets/app.js", "x"}};
  auto valid = [&] {
    AppConfig config = build_app_config();
    config.assets = with_index.entries();
    // The assets become the small test table and the endpoint an https one, so that the unchanged
    // configuration passes validate.
    config.update.endpoint = "https://updates.example/api/v1/app-updates/desktop/manifest/{{target}}";
    return config;
  };
  EXPECT_NO_THROW(validate(valid()));

  AppConfig plain_http = valid();
  plain_http.update.endpoint = "http://updates.example/manifest";
  EXPECT_THROW(validate(plain_http), ConfigError);

  AppConfig no_index = valid();
  no_index.assets = without_index.entries();
  EXPECT_THROW(validate(no_index), ConfigError);

  AppConfig no_main = valid();
  // Renaming the only window leaves none labelled main, which validate refuses.
  no_main.windows.front().label = "other";
  EXPECT_THROW(validate(no_main), ConfigError);
}

}  // namespace
}  // namespace tarnwell::shell
