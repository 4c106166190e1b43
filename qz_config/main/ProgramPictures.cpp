/*
 * Loads the program's two pictures from built-in resources by fixed path.
 */
#include "main/ProgramPictures.h"

#include <QString>

QPixmap ProgramIconPicture() { return QPixmap(QStringLiteral(":/qz_config/ProgramIcon.png")); }

QPixmap BackgroundPicture() { return QPixmap(QStringLiteral(":/qz_config/Background.png")); }
