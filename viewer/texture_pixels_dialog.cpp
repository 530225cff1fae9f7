#include "texture_pixels_dialog.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

#include "texture_image.h"
#include "tree_store.h"
#include "ui_services.h"

namespace quarvel {

namespace {

constexpr int kChecker = 8;  // pixels of a checker square on the screen

// A path or a reason that holds text from the model (or from a folder's
// names), as the printed tree shows it: control bytes as \xNN.
QString Escaped(const std::string& text) {
  std::string out;
  AppendEscapedText(out, text);
  return QString::fromStdString(out);
}

QString Where(const ModelTexture& t) {
  switch (t.source) {
    case ModelTexture::Source::kFile:
      return Escaped(t.file);
    case ModelTexture::Source::kReplaceable:
      return QStringLiteral("replaceable %1").arg(t.replaceableId);
    case ModelTexture::Source::kMissing:
      return QStringLiteral("missing: %1").arg(Escaped(t.problem));
    case ModelTexture::Source::kUndecodable:
      return QStringLiteral("%1: cannot be decoded: %2").arg(Escaped(t.file), Escaped(t.problem));
  }
  return {};
}

}  // namespace

QImage OverChecker(const Image& image, int zoom) {
  if (image.Empty()) return {};
  const QImage pixels(image.rgba.data(), image.width, image.height, image.width * 4,
                      QImage::Format_RGBA8888);
  const double factor = zoom >= 0 ? double(1 << zoom) : 1.0 / double(1 << -zoom);
  const int w = std::max(1, static_cast<int>(image.width * factor));
  const int h = std::max(1, static_cast<int>(image.height * factor));
  QImage out(w, h, QImage::Format_RGB32);
  QPainter painter(&out);
  for (int y = 0; y < h; y += kChecker)
    for (int x = 0; x < w; x += kChecker)
      painter.fillRect(
          x, y, kChecker, kChecker,
          ((x / kChecker + y / kChecker) & 1) ? QColor(204, 204, 204) : QColor(255, 255, 255));
  // Nearest neighbour, so each texel shows as the square it is.
  painter.drawImage(QRect(0, 0, w, h), pixels);
  return out;
}

TexturePixelsDialog::TexturePixelsDialog(const std::vector<ModelTexture>& textures,
                                         const QStringList& folders, res::UiServices& services,
                                         QWidget* parent)
    : QDialog(parent), textures_(textures), services_(services) {
  setWindowTitle(QString::fromLatin1(kTitle));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(
      folders.isEmpty()
          ? QStringLiteral("Texture folders: none chosen (\"Texture file...\" in the view's menu)")
          : QStringLiteral("Texture folders: %1").arg(folders.join(QStringLiteral("; "))),
      this));

  list_ = new QTableWidget(static_cast<int>(textures.size()), 6, this);
  list_->setHorizontalHeaderLabels({QStringLiteral("#"), QStringLiteral("Path"),
                                    QStringLiteral("Found"), QStringLiteral("Format"),
                                    QStringLiteral("Size"), QStringLiteral("Mips")});
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->verticalHeader()->hide();
  for (int row = 0; row < list_->rowCount(); ++row) {
    const ModelTexture& t = textures[static_cast<std::size_t>(row)];
    const bool file = t.source == ModelTexture::Source::kFile;
    const QStringList cells = {
        QString::number(row),
        Escaped(t.path),
        Where(t),
        file ? QString::fromStdString(t.info.format) : QString(),
        file ? QStringLiteral("%1 x %2").arg(t.info.width).arg(t.info.height) : QString(),
        file ? QString::number(t.info.mipCount) : QString()};
    for (int c = 0; c < cells.size(); ++c) list_->setItem(row, c, new QTableWidgetItem(cells[c]));
  }
  list_->resizeColumnsToContents();
  layout->addWidget(list_, 1);

  scroll_ = new QScrollArea(this);
  pixels_ = new QLabel(scroll_);
  scroll_->setWidget(pixels_);
  scroll_->setMinimumHeight(256);
  layout->addWidget(scroll_, 2);

  auto* buttons = new QHBoxLayout;
  auto* in = new QPushButton(QStringLiteral("Zoom &In"), this);
  auto* out = new QPushButton(QStringLiteral("Zoom &Out"), this);
  save_ = new QPushButton(QStringLiteral("&Save PNG..."), this);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  buttons->addWidget(in);
  buttons->addWidget(out);
  buttons->addWidget(save_);
  buttons->addStretch(1);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  connect(in, &QPushButton::clicked, this, [this] { ZoomIn(); });
  connect(out, &QPushButton::clicked, this, [this] { ZoomOut(); });
  connect(save_, &QPushButton::clicked, this, [this] { SaveChosen(); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  connect(list_, &QTableWidget::currentCellChanged, this, [this] { ShowChosen(); });
  resize(760, 620);
  if (!textures.empty()) Choose(0);
  ShowChosen();
}

int TexturePixelsDialog::Chosen() const {
  const int row = list_->currentRow();
  return row >= 0 && static_cast<std::size_t>(row) < textures_.size() ? row : -1;
}

void TexturePixelsDialog::Choose(int row) { list_->setCurrentCell(row, 0); }

QImage TexturePixelsDialog::Shown() const { return pixels_->pixmap().toImage(); }

void TexturePixelsDialog::ZoomIn() {
  if (zoom_ < kMaxZoom) ++zoom_;
  ShowChosen();
}

void TexturePixelsDialog::ZoomOut() {
  if (zoom_ > kMinZoom) --zoom_;
  ShowChosen();
}

void TexturePixelsDialog::ShowChosen() {
  const int row = Chosen();
  save_->setEnabled(row >= 0);
  if (row < 0) {
    pixels_->clear();
    pixels_->resize(0, 0);
    return;
  }
  const QImage image = OverChecker(textures_[static_cast<std::size_t>(row)].image, zoom_);
  pixels_->setPixmap(QPixmap::fromImage(image));
  pixels_->resize(image.size());
}

void TexturePixelsDialog::SaveChosen() {
  const int row = Chosen();
  if (row < 0) return;
  const QString name = services_.SaveFileName(this);
  if (name.isEmpty()) return;
  std::string error;
  if (!WritePng(textures_[static_cast<std::size_t>(row)].image,
                QFile::encodeName(name).toStdString(), error))
    services_.MessageBox(
        this, QStringLiteral("The texture was not saved (%1).").arg(QString::fromStdString(error)),
        QString::fromLatin1(kTitle));
}

}  // namespace quarvel
