// The time of day a person types into an entry's start or end box, read strictly as
// "hh:mm aa": a typo must be refused rather than turned into some other plausible time.

/** A time of day on a 24-hour clock. */
export interface TimeOfDay {
  hour: number;
  minute: number;
}

// Hour 1-12 (a leading zero allowed), minutes 0-59 in one or two digits, exactly one space,
// then AM or PM in any case, with or without dots, or only its first letter; nothing but
// white space after it.
const TYPED_TIME = /^(\d{1,2}):(\d{1,2}) ([ap])(?:m|\.m\.)?\s*$/i;

/** The typed time of day, or null when the text is not of that form. */
export function parseTimeOfDay(text: string): TimeOfDay | null {
  const match = TYPED_TIME.exec(text);
  if (!match) return null;
  const hour12 = Number(match[1]);
  const minute = Number(match[2]);
  if (hour12 < 1 || hour12 > 12 || minute > 59) return null;
  const afternoon = match[3].toLowerCase() === 'p';
  return { hour: (hour12 % 12) + (afternoon ? 12 : 0), minute };
}
