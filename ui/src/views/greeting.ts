// The dashboard's greeting for the hour of the day.

export function greetingForHour(hour = new Date().getHours()): string {
  if (hour < 5) return 'Late night';
  if (hour < 12) return 'Good morning';
  if (hour < 18) return 'Good afternoon';
  return 'Good evening';
}
