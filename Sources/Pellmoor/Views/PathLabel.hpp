#pragma once

#include <QStringList>
#include <QWidget>

/// A folder path on at most two lines: it wraps once where it must (after a slash when one is near) and is
/// shortened in the middle when it is still too long, so its start and its end stay visible. The whole
/// path is the tooltip and can be selected by nobody: paths are for reading here.
class PathLabel : public QWidget {
    Q_OBJECT
public:
    explicit PathLabel(QWidget* parent = nullptr);

    void setPath(const QString& path);
    QString path() const { return path_; }

    /// The lines as drawn at a given width (for the tests and for painting).
    QStringList linesForWidth(int width) const;
    QStringList displayedLines() const { return linesForWidth(width()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString path_;
};
