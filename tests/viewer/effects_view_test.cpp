// The effects in the view: a sheet of particles shows while a sequence
// plays and the View menu's Particles switch is on, with its live count in
// the status line, and goes when the switch is off.
#include <QAction>
#include <QLabel>
#include <QTest>

#include "effect_builders.h"
#include "viewer_fixture.h"

namespace quarvel::test {
namespace {

// Pixels that differ from the button face the view clears to.
int Drawn(const QImage& frame) {
  int count = 0;
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x)
      count += ColourDistance(frame.pixel(x, y), kButtonFace.rgb()) > 30;
  return count;
}

TEST_F(ViewerTest, TheParticlesSwitchShowsAndHidesTheEffects) {
  // No geosets: the fixed camera in front of the origin looks at a sheet of
  // particles across it.
  Pre2Settings p;
  p.width = 120;
  p.length = 120;
  p.emissionRate = 400;
  p.lifeSpan = 5;
  p.filterMode = 0;
  p.alpha = {255, 255, 255};
  Open(Pre2Model(p));
  if (HasFatalFailure()) return;
  QAction* particles = nullptr;
  for (QAction* action : dialog->findChildren<QAction*>())
    if (action->text() == QStringLiteral("&Particles")) particles = action;
  ASSERT_NE(particles, nullptr);
  EXPECT_TRUE(particles->isChecked());
  dialog->ChooseSequence(0);
  dialog->SetPaused(true);
  dialog->SetFrame(1000);
  // The status line's last part: "N particles".
  const auto count = [&] {
    for (const QLabel* l : dialog->findChildren<QLabel*>())
      if (l->text().endsWith(QStringLiteral(" particles")))
        return l->text().section(QStringLiteral("  |  "), -1);
    return QString();
  };
  const QString live = count();
  ASSERT_FALSE(live.isEmpty());
  EXPECT_NEAR(live.section(QLatin1Char(' '), 0, 0).toInt(), 400, 2) << live.toStdString();
  const int shown = Drawn(Frame());
  particles->trigger();
  EXPECT_FALSE(particles->isChecked());
  EXPECT_EQ(count(), QStringLiteral("0 particles"));
  const int hidden = Drawn(Frame());
  EXPECT_GT(shown, hidden + 1000) << "shown " << shown << ", hidden " << hidden;
  // Chosen again, the sequence starts over: nothing lives at its start.
  particles->trigger();
  dialog->ChooseSequence(0);
  dialog->SetPaused(true);
  EXPECT_EQ(count(), QStringLiteral("0 particles"));
}

}  // namespace
}  // namespace quarvel::test
