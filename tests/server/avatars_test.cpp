/*
 * Checks that avatar uploads are judged by their leading bytes rather than any declared type. An
 * accepted picture is stored, then served back byte for byte under a generated /api/v1/avatars/
 * name with a matching extension and Content-Type. The next upload replaces it, refused bodies
 * leave the profile's avatar empty, and uploads without sign-in get 401.
 */
#include <gtest/gtest.h>

#include "accounts/avatars.hpp"
#include "test_support.hpp"

namespace tarnwell::test {
namespace {

using namespace std::string_literals;

// Eight leading bytes plus 64 zero bytes, which sniff_image must report as image/png and the
// service must accept as a small image.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0');

TEST(SniffImage, ReadsTheTypeFromTheBytes) {
  struct Case {
    std::string bytes;
    const char* media_type;
  };
  const Case cases[] = {
      {kPng, "image/png"},
      {"\xff\xd8\xff\xe0rest"s, "image/jpeg"},
      {"GIF89a....", "image/gif"},
      {"RIFF\x10\0\0\0WEBPVP8 "s, "image/webp"},
      {"WAVE\x10\0\0\0WEBPVP8 "s, nullptr},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", nullptr},
      {"\x89PN", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    auto type = sniff_image(c.bytes);
    if (c.media_type) {
      ASSERT_TRUE(type) << c.media_type;
      EXPECT_EQ(type->media_type, c.media_type);
    } else {
      EXPECT_FALSE(type) << c.bytes;
    }
  }
}

class AvatarsTest : public ServiceTest {};

TEST_F(AvatarsTest, StoresAPictureAndServesItUnderItsGeneratedName) {
  ApiClient alice = user("alice");
  Answer uploaded = alice.post_raw("/auth/me/avatar", kPng);
  ASSERT_EQ(uploaded.status, 200) << uploaded.raw;
  const std::string avatar = uploaded.data()["avatar"];
  ASSERT_TRUE(avatar.starts_with("/api/v1/avatars/")) << avatar;
  EXPECT_TRUE(avatar.ends_with(".png"));
  EXPECT_EQ(alice.get("/auth/me").data()["avatar"], avatar);

  httplib::Client http("127.0.0.1", server_.port());
  auto served = http.Get(avatar.c_str());
  ASSERT_TRUE(served);
  EXPECT_EQ(served->status, 200);
  EXPECT_EQ(served->body, kPng);
  EXPECT_EQ(served->get_header_value("Content-Type"), "image/png");

  // A new picture replaces the old one, which is no longer served.
  ASSERT_EQ(alice.post_raw("/auth/me/avatar", "GIF89a-picture").status, 200);
  EXPECT_EQ(http.Get(avatar.c_str())->status, 404);
  // The profile keeps accepting the stored picture's address.
  const std::string stored = alice.get("/auth/me").data()["avatar"];
  EXPECT_EQ(alice.put("/auth/me", {{"avatar", stored}}).status, 200);
  // A name carrying an encoded parent-directory step is answered 404, not resolved to a file
  // beside the avatar store.
  EXPECT_EQ(http.Get("/api/v1/avatars/..%2Fservice.lock")->status, 404);
}

TEST_F(AvatarsTest, RefusesWhatIsNotASmallImage) {
  ApiClient alice = user("alice");
  struct Case {
    std::string body;
    int status;
  };
  const Case cases[] = {
      {"<svg onload=alert(1)/>", 400},
      {"#!/bin/sh\necho hi", 400},
      {"", 400},
      {kPng + std::string(kAvatarLimit, 'x'), 413},
  };
  for (const Case& c : cases) {
    Answer a = alice.post_raw("/auth/me/avatar", c.body);
    EXPECT_EQ(a.status, c.status) << a.raw;
  }
  EXPECT_EQ(alice.get("/auth/me").data()["avatar"], "");
  EXPECT_EQ(client().post_raw("/auth/me/avatar", kPng).status, 401);
}

}  // namespace
}  // namespace tarnwell::test
